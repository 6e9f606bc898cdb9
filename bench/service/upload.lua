-- wrk script: uploads as the desktop program sends them (POST
-- /users/upload.php, multipart/form-data with the fields resu, ssap, fn,
-- fnum, msg, game, ver and the file part userfile of content type "file"),
-- each request for the next of a range of accounts, so that the uploads in
-- flight at one moment come from different broadcasters.
--
--   wrk -tTHREADS ... -s upload.lua URL -- PICTURE PREFIX COUNT PASSWORD THREADS [RATE]
-- Accounts are PREFIX0 .. PREFIX<COUNT-1>, all with PASSWORD; THREADS is
-- wrk's -t again (a thread's init runs before the next thread exists, so
-- the script cannot count them itself). A reply other than "OK" counts as a
-- failed upload.
--
-- Without RATE (or 0) every connection sends its next upload as soon as the
-- last is answered: the most the service can take. With RATE the threads
-- together offer RATE uploads a second on a fixed schedule, as broadcasters
-- do (each sends one picture every so often, whatever the others do): each
-- thread hands out send times RATE/THREADS apart, and a connection that is
-- answered waits for the next free one. An upload sent more than 10 ms
-- after its time counts as late: the connections were all busy, so the
-- service did not keep up (wrk times an upload from its sending, so its
-- latency leaves that wait out; the late count and the rate achieved show it).

local threads = {}

-- A millisecond clock: wrk's Lua has none, LuaJIT's ffi reaches libc's.
local ffi = require("ffi")
ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } kestrava_timespec;
int clock_gettime(int clock, kestrava_timespec *now);
]]
local kClockMonotonic = 1
local timespec = ffi.new("kestrava_timespec")
local function NowMs()
  ffi.C.clock_gettime(kClockMonotonic, timespec)
  return tonumber(timespec.tv_sec) * 1000 + tonumber(timespec.tv_nsec) / 1e6
end
local kLateMs = 10

function setup(thread)
  thread:set("threadIndex", #threads)
  table.insert(threads, thread)
end

-- The body the program builds: the boundary is 27 dashes and a time stamp;
-- the first field has no line break before its delimiter, the file part
-- has one, and the body closes with a line break, the delimiter and "--".
local function UploadBody(boundary, user, password, number, jpeg)
  local fields = {
    { "resu", user }, { "ssap", password }, { "fn", number .. ".jpg" },
    { "fnum", tostring(number) }, { "msg", "Bench run, level 3-2" },
    { "game", "Bench Game" }, { "ver", "1.2" },
  }
  local parts = {}
  for i, field in ipairs(fields) do
    local lead = (i == 1) and "" or "\r\n"
    parts[#parts + 1] = lead .. "--" .. boundary .. "\r\nContent-Disposition: form-data; name=\""
        .. field[1] .. "\"\r\n\r\n" .. field[2]
  end
  parts[#parts + 1] = "\r\n--" .. boundary .. "\r\nContent-Disposition: form-data; name=\"userfile\"; filename=\""
      .. number .. ".jpg\"\r\nContent-Type: file\r\n\r\n" .. jpeg
  parts[#parts + 1] = "\r\n--" .. boundary .. "--\r\n"
  return table.concat(parts)
end

function init(args)
  local picture, prefix, count, password, threadCount, rate =
      args[1], args[2], tonumber(args[3]), args[4], tonumber(args[5]), tonumber(args[6] or "0")
  assert(picture and prefix and count and password and threadCount,
    "upload.lua needs PICTURE PREFIX COUNT PASSWORD THREADS")
  local file = assert(io.open(picture, "rb"))
  local jpeg = file:read("*a")
  file:close()

  requests = {}
  nextRequest = 1
  failed = 0
  late = 0
  -- Milliseconds between this thread's send times; nil: no schedule.
  interval = rate > 0 and 1000 * threadCount / rate or nil
  for n = threadIndex, count - 1, threadCount do
    local boundary = string.rep("-", 27) .. string.format("1212242025%05d", n)
    local number = n % 5 + 1
    local body = UploadBody(boundary, prefix .. n, password, number, jpeg)
    requests[#requests + 1] = wrk.format("POST", "/users/upload.php", {
      ["Content-Type"] = "multipart/form-data; boundary=" .. boundary,
    }, body)
  end
  assert(#requests > 0, "upload.lua: more threads than accounts")
end

function delay()
  if not interval then return 0 end
  local now = NowMs()
  nextSend = nextSend or now
  local send = nextSend
  nextSend = nextSend + interval
  if now - send > kLateMs then late = late + 1 end
  return math.max(0, math.floor(send - now + 0.5))
end

function request()
  local r = requests[nextRequest]
  nextRequest = nextRequest % #requests + 1
  return r
end

function response(status, headers, body)
  if status ~= 200 or body ~= "OK" then
    failed = failed + 1
  end
end

function done(summary, latency, requests)
  local failedTotal, lateTotal = 0, 0
  for _, t in ipairs(threads) do
    failedTotal = failedTotal + t:get("failed")
    lateTotal = lateTotal + t:get("late")
  end
  local e = summary.errors
  io.write(string.format(
    "RESULT requests=%d duration_us=%d p50_us=%d p99_us=%d max_us=%d socket_errors=%d non2xx=%d failed=%d late=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99), latency.max,
    e.connect + e.read + e.write + e.timeout, e.status, failedTotal, lateTotal))
end
