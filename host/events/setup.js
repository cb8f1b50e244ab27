Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
  value: function (eventData, ids) {
    var registry = window['__internal_unstable_listeners_object_id__'];
    var listeners = registry && registry[eventData.event];
    if (!listeners) return;
    for (var i = 0; i < ids.length; i++) {
      var entry = listeners[ids[i]];
      if (entry) {
        eventData.id = ids[i];
        window.__TOLVANE_INTERNALS__.runCallback(entry.handlerId, eventData);
      }
    }
  }
});
