(function () {
  // Releases the page callback only; the host keeps delivering until the page
  // also calls plugin:event|unlisten.
  function unregisterListener(event, eventId) {
    var registry = window['__internal_unstable_listeners_object_id__'];
    var listeners = registry && registry[event];
    var entry = listeners && listeners[eventId];
    if (entry) {
      window.__TOLVANE_INTERNALS__.unregisterCallback(entry.handlerId);
    }
  }
  Object.defineProperty(window, '__TOLVANE_EVENT_PLUGIN_INTERNALS__', {
    value: { unregisterListener: unregisterListener }
  });
})();
