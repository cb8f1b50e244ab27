// Addresses of local schemes, the callback registry and invoke().
;(function () {
  const osName = __NUVREL_OS_NAME__
  const scheme = __NUVREL_SCHEME__
  const internals = window.__TOLVANE_INTERNALS__
  const define = (name, value) => Object.defineProperty(internals, name, { value })

  define('convertFileSrc', function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${scheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  })

  const callbacks = new Map()

  define('transformCallback', function transformCallback(callback, once = false) {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0]
    callbacks.set(id, function (...args) {
      if (once) callbacks.delete(id)
      return callback(...args.slice(0, 1))
    })
    return id
  })

  define('unregisterCallback', function unregisterCallback(id) {
    callbacks.delete(id)
  })

  define('runCallback', function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) return callback(data)
    console.warn(
      `Callback ${id} not found; the page may have been reloaded while a command was still running.`
    )
  })

  define('callbacks', callbacks)

  // Calls made before window.__TOLVANE_INTERNALS__.ipc exists wait here.
  const waiting = []
  let watching = false

  function sendWaiting() {
    if (!('ipc' in internals)) return false
    for (const message of waiting.splice(0)) internals.ipc(message)
    return true
  }

  define('invoke', function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      let errorId = 0
      const callbackId = internals.transformCallback((result) => {
        resolve(result)
        internals.unregisterCallback(errorId)
      }, true)
      errorId = internals.transformCallback((error) => {
        reject(error)
        internals.unregisterCallback(callbackId)
      }, true)
      const message = { cmd, callback: callbackId, error: errorId, payload, options }
      if ('ipc' in internals) {
        internals.ipc(message)
        return
      }
      waiting.push(message)
      if (watching) return
      watching = true
      if (!sendWaiting()) {
        const timer = setInterval(() => {
          if (sendWaiting()) clearInterval(timer)
        }, 50)
      }
    })
  })
})()
