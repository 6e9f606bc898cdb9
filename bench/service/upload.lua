-- wrk script: uploads as the desktop program sends them (POST
-- /users/upload.php, multipart/form-data with the fields resu, ssap, fn,
-- fnum, msg, game, ver and the file part userfile of content type "file"),
-- each request for the next of a range of accounts, so that the uploads in
-- flight at one moment come from different broadcasters.
--
--   wrk -tTHREADS ... -s upload.lua URL -- PICTURE PREFIX COUNT PASSWORD THREADS
-- Accounts are PREFIX0 .. PREFIX<COUNT-1>, all with PASSWORD; THREADS is
-- wrk's -t again (a thread's init runs before the next thread exists, so
-- the script cannot count them itself). A reply other than "OK" counts as a
-- failed upload.

local threads = {}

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
  local picture, prefix, count, password, threadCount =
      args[1], args[2], tonumber(args[3]), args[4], tonumber(args[5])
  assert(picture and prefix and count and password and threadCount,
    "upload.lua needs PICTURE PREFIX COUNT PASSWORD THREADS")
  local file = assert(io.open(picture, "rb"))
  local jpeg = file:read("*a")
  file:close()

  requests = {}
  nextRequest = 1
  failed = 0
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
  local failedTotal = 0
  for _, t in ipairs(threads) do
    failedTotal = failedTotal + t:get("failed")
  end
  local e = summary.errors
  io.write(string.format(
    "RESULT requests=%d duration_us=%d p50_us=%d p99_us=%d max_us=%d socket_errors=%d non2xx=%d failed=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99), latency.max,
    e.connect + e.read + e.write + e.timeout, e.status, failedTotal))
end
