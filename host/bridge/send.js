// Sends command requests: by a POST to the local "ipc" name while that
// works, else through window.ipc.postMessage for the rest of the document.
// The invoke key lives only in this closure.
;(function () {
  // Rendered in with the key; this sender needs neither the system name nor
  // the fetch command (the host never parks replies to fetches).
  const osName = __NUVREL_OS_NAME__ // eslint-disable-line no-unused-vars
  const fetchChannelDataCommand = __NUVREL_FETCH_COMMAND__ // eslint-disable-line no-unused-vars
  const invokeKey = __NUVREL_INVOKE_KEY__
  let customProtocolIpcFailed = false

  __NUVREL_SERIALIZE__

  function readBody(response) {
    const type = (response.headers.get('Content-Type') || '').split(',')[0]
    if (type === 'application/json') return response.json()
    if (type === 'text/plain') return response.text()
    return response.arrayBuffer()
  }

  function sendByRequest(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = __nuvrelSerializeIpcPayload(payload)
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Tolvane-Callback', callback)
    headers.set('Tolvane-Error', error)
    headers.set('Tolvane-Invoke-Key', invokeKey)
    fetch(window.__TOLVANE_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
      method: 'POST',
      body: data,
      headers
    })
      .then((response) => {
        const target = response.headers.get('Tolvane-Response') === 'ok' ? callback : error
        return readBody(response).then((body) => [target, body])
      })
      .then(
        ([target, body]) => {
          window.__TOLVANE_INTERNALS__.runCallback(target, body)
        },
        (e) => {
          // Only a failed fetch or an unreadable body lands here, not a throwing callback.
          console.warn(
            'IPC custom protocol failed, Tolvane will now use the postMessage interface instead',
            e
          )
          customProtocolIpcFailed = true
          sendIpcMessage(message)
        }
      )
  }

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const sentOptions = Object.assign({}, options)
    if (sentOptions.headers !== undefined) {
      // The host takes an object of strings; Headers and pair lists become one.
      sentOptions.headers = Object.fromEntries(new Headers(sentOptions.headers))
    }
    sentOptions.customProtocolIpcBlocked = customProtocolIpcFailed
    const text = JSON.stringify(
      {
        cmd,
        callback,
        error,
        options: sentOptions,
        payload,
        __TOLVANE_INVOKE_KEY__: invokeKey
      },
      __nuvrelIpcReplacer
    )
    window.ipc.postMessage(text)
  }

  function sendIpcMessage(message) {
    if (!customProtocolIpcFailed) {
      sendByRequest(message)
    } else {
      sendByMessage(message)
    }
  }

  Object.defineProperty(window.__TOLVANE_INTERNALS__, 'postMessage', { value: sendIpcMessage })
})()
