// The one certificate the engine accepts for the remote host besides the
// system's trust, compiled in from the build setting NUVREL_TRUSTED_CERT.
#pragma once

namespace nuvrel::platform::gtk {

// PEM text; empty when the build names no certificate.
const char* trusted_certificate_pem();

}  // namespace nuvrel::platform::gtk
