// Labels of the window and webview that loaded this document.
Object.defineProperty(window.__TOLVANE_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __NUVREL_WINDOW_LABEL__ },
    currentWebview: { label: __NUVREL_WEBVIEW_LABEL__ }
  }
})
