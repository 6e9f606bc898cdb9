-- wrk script: viewers fetching the latest picture of one cam, as a cam page
-- does, always in full (no If-None-Match), which is the costlier case.
--
--   wrk ... -s viewer.lua URL -- NAME

function init(args)
  assert(args[1], "viewer.lua needs the cam's NAME")
  wrk.method = "GET"
  wrk.path = "/cam/" .. args[1] .. ".jpg"
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format(
    "RESULT requests=%d duration_us=%d p50_us=%d p99_us=%d max_us=%d socket_errors=%d non2xx=%d failed=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99), latency.max,
    e.connect + e.read + e.write + e.timeout, e.status, e.status))
end
