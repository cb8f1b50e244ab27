// Routes a message by the bridge pattern; only the direct form exists.
;(function () {
  const pattern = window.__TOLVANE_INTERNALS__.__TOLVANE_PATTERN__.pattern
  function ipc(message) {
    if (pattern === 'brownfield') {
      window.__TOLVANE_INTERNALS__.postMessage(message)
      return
    }
    console.error('unsupported bridge pattern ' + pattern)
  }
  Object.defineProperty(window.__TOLVANE_INTERNALS__, 'ipc', { value: Object.freeze(ipc) })
})()
