// Marks the page as hosted and creates the bridge object. Defined without
// flags: the page can neither replace nor delete them.
Object.defineProperty(window, 'isTolvane', { value: true })
if (!('__TOLVANE_INTERNALS__' in window)) {
  Object.defineProperty(window, '__TOLVANE_INTERNALS__', { value: { plugins: {} } })
}
