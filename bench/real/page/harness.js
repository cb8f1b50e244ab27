// Page-side measurement shared by the floor programs and the program's bench
// page: the same loops time every transport, so only the transport differs.
;(function () {
  const SEQUENTIAL = 2000
  const WARM = 200
  const IN_FLIGHT = 32
  const IN_FLIGHT_TOTAL = 4000

  // Summary of round-trip samples in milliseconds; `q` holds the 0th..100th
  // percentiles for the distribution plot.
  function summary(samples) {
    const s = samples.slice().sort((a, b) => a - b)
    const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))]
    const q = []
    for (let i = 0; i <= 100; i++) q.push(+at(i / 100).toFixed(4))
    const mean = s.reduce((a, b) => a + b, 0) / s.length
    return { n: s.length, median: at(0.5), p99: at(0.99), mean, min: s[0], max: s[s.length - 1], q }
  }

  // The page's clock ticks in whole milliseconds here, under one round trip.
  // Single calls still give an unbiased mean and a usable tail (p99); the
  // median is read from the means of batches of BATCH consecutive calls.
  const BATCH = 10

  async function sequential(call) {
    for (let i = 0; i < WARM; i++) await call()
    const samples = []
    const batches = []
    for (let b = 0; b < SEQUENTIAL / BATCH; b++) {
      const start = performance.now()
      for (let i = 0; i < BATCH; i++) {
        const t = performance.now()
        await call()
        samples.push(performance.now() - t)
      }
      batches.push((performance.now() - start) / BATCH)
    }
    const single = summary(samples)
    const batched = summary(batches)
    return Object.assign(single, { median_single: single.median, median: batched.median, batch: BATCH, batch_q: batched.q })
  }

  async function inFlight(call) {
    let left = IN_FLIGHT_TOTAL
    const worker = async () => {
      while (left > 0) {
        left--
        await call()
      }
    }
    const t = performance.now()
    await Promise.all(Array.from({ length: IN_FLIGHT }, worker))
    const seconds = (performance.now() - t) / 1000
    return { depth: IN_FLIGHT, calls: IN_FLIGHT_TOTAL, per_second: IN_FLIGHT_TOTAL / seconds }
  }

  // `call` resolves to the number of reply bytes it received and checked.
  async function throughput(call, rounds) {
    await call()
    let bytes = 0
    const t = performance.now()
    for (let i = 0; i < rounds; i++) bytes += await call()
    const seconds = (performance.now() - t) / 1000
    return { rounds, bytes_per_round: bytes / rounds, mb_per_s: bytes / 1e6 / seconds, ms_per_round: (seconds * 1000) / rounds }
  }

  // The same 8 MiB JSON text for every transport: a list of 1024 strings of
  // 8 KiB each; replies are checked by length so a short reply cannot pass.
  function bigParts() {
    const part = 'x'.repeat(8192 - 3)
    return Array.from({ length: 1024 }, (_, i) => String(i).padStart(3, '0') + part)
  }

  window.nuvrelBench = { sequential, inFlight, throughput, bigParts, summary }
})()
