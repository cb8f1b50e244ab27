// Turns a payload into a request body: buffers, views and arrays go as they
// are, everything else as JSON with maps, byte arrays and page objects that
// know their own form converted at every level.
function __nuvrelIpcReplacer(_key, value) {
  if (value instanceof Map) return Object.fromEntries(value.entries())
  if (value instanceof Uint8Array) return Array.from(value)
  if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value))
  if (value !== null && typeof value === 'object' && '__TOLVANE_TO_IPC_KEY__' in value) {
    return value.__TOLVANE_TO_IPC_KEY__()
  }
  return value
}

function __nuvrelSerializeIpcPayload(value) {
  if (value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value)) {
    return { contentType: 'application/octet-stream', data: value }
  }
  return { contentType: 'application/json', data: JSON.stringify(value, __nuvrelIpcReplacer) }
}
