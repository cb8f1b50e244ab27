window.__TOLVANE_INTERNALS__.plugins.path = { sep: '/', delimiter: ':' };
