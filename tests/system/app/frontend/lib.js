// Shared by the test pages, local and remote: checks collected in the page
// and reported to the test's HTTPS server, which logs each request.
const I = window.__TOLVANE_INTERNALS__
const failures = []
let passed = 0
// Members compared whatever their order.
const canonical = (v) =>
  Array.isArray(v) ? v.map(canonical)
    : v && typeof v === 'object' ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canonical(v[k])]))
    : v
const same = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b))
function check(name, ok, detail) {
  if (ok) passed++
  else failures.push(name + ': ' + JSON.stringify(detail))
}
const expect = (name, got, want) => check(name, same(got, want), { got, want })
const send = (query) =>
  fetch('https://localhost:8443/report?' + query, { mode: 'no-cors', cache: 'no-store' }).catch(() => {})
// A named value the test script waits for or reads.
const step = (name, value = '') => send('step=' + name + '&value=' + encodeURIComponent(String(value)))
const done = (page) =>
  send('done=' + page + '&passed=' + passed + '&failures=' + encodeURIComponent(JSON.stringify(failures)))
async function outcome(promise) {
  try {
    return ['ok', await promise]
  } catch (e) {
    return ['err', e]
  }
}
const call = (cmd, args) => outcome(I.invoke(cmd, args))
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
async function until(condition) {
  while (!condition()) await pause(20)
}
// Each callback keeps a copy: one envelope object serves all callbacks of a
// delivery, its id rewritten in between.
function listen(event, target, into) {
  const handler = I.transformCallback((envelope) => into.push(JSON.parse(JSON.stringify(envelope))))
  return I.invoke('plugin:event|listen', { event, target, handler })
}
const ANY = { kind: 'Any' }
const MAIN_WINDOW = { kind: 'Window', label: 'main' }
const MAIN_LABEL = { kind: 'AnyLabel', label: 'main' }
const NAME_RULE = 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.'
const notAllowed = (cmd) => 'Command ' + cmd + ' not allowed by ACL'

// A registry that logs what the delivery function looks up: installed before
// the page registers anything, so deliveries into this page become visible.
// `names` get an empty entry, so that lookups of ids under them show too.
function spyRegistry(names = []) {
  const lookups = []
  const watch = (target, path) =>
    new Proxy(target, {
      get(t, key) {
        if (typeof key === 'string') lookups.push(path.concat(key))
        const value = Reflect.get(t, key)
        return value && typeof value === 'object' && path.length === 0 ? watch(value, [key]) : value
      }
    })
  const registry = Object.create(null)
  for (const name of names) registry[name] = Object.create(null)
  Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {
    value: watch(registry, [])
  })
  return lookups
}

async function runPage(page, body) {
  try {
    if (typeof I !== 'object') throw new Error('no bridge in this page')
    await body()
  } catch (e) {
    failures.push('exception: ' + (e && e.stack ? e.stack : JSON.stringify(e)))
  }
  await done(page)
}
