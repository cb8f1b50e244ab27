// Lets elements marked data-tolvane-drag-region move or maximize the window.
;(function () {
  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
  const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])
  const attribute = 'data-tolvane-drag-region'

  function isClickable(el) {
    if (clickableTags.has(el.tagName)) return true
    if (el.hasAttribute('contenteditable') && el.getAttribute('contenteditable') !== 'false') return true
    if (el.hasAttribute('tabindex') && el.getAttribute('tabindex') !== '-1') return true
    const role = el.getAttribute('role')
    return role !== null && clickableRoles.has(role)
  }

  // The first element on the path that decides, walking outward from the target.
  function isDragRegion(event) {
    const path = event.composedPath()
    for (const el of path) {
      if (!(el instanceof HTMLElement)) continue
      if (!el.hasAttribute(attribute)) {
        if (isClickable(el)) return false
        continue
      }
      const value = el.getAttribute(attribute)
      if (value === 'false') return false
      if (value === 'deep') return true
      if (value === '' || value === 'true') return el === event.target
    }
    return false
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return
    if (!isDragRegion(event)) return
    event.preventDefault()
    event.stopImmediatePropagation()
    const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
    window.__TOLVANE_INTERNALS__.invoke('plugin:window|' + command)
  })
})()
