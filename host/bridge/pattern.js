// The bridge pattern, frozen at every depth.
;(function () {
  function deepFreeze(object) {
    for (const value of Object.values(object)) {
      if (value !== null && typeof value === 'object') deepFreeze(value)
    }
    return Object.freeze(object)
  }
  Object.defineProperty(window.__TOLVANE_INTERNALS__, '__TOLVANE_PATTERN__', {
    value: deepFreeze(__NUVREL_PATTERN__)
  })
})()
