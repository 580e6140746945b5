-- wrk: every request as the request file named after "--" gives it: the method on its first line,
-- the path on the second, then its header lines, an empty line and the body of a POST. The file,
-- which only the benchmark may read, holds what must not stand on a command line, open to every
-- user of the machine: a cookie, a password, the console's session pair.
--   wrk ... -s bench/request.lua http://127.0.0.1:<port> -- <request file>
function init(args)
  local file = assert(io.open(args[1], "rb"))
  local text = file:read("*a")
  file:close()
  local head, body = text:match("^(.-)\n\n(.*)$")
  local lines = {}
  for line in head:gmatch("[^\n]+") do lines[#lines + 1] = line end
  wrk.method = lines[1]
  wrk.path = lines[2]
  for i = 3, #lines do
    local name, value = lines[i]:match("^([^:]+):%s*(.*)$")
    wrk.headers[name] = value
  end
  if wrk.method == "POST" then
    wrk.body = body
    wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
  end
end
