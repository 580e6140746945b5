-- wrk: each request redeems a pending visit of its own (the pairs that bench/visit_campaigns.sql
-- made), the threads taking turns so that no pair is asked twice.
--   wrk ... -s bench/pairs.lua <url> -- <program path> <code offset>
local threads = 0
function setup(thread)
  thread:set("id", threads)
  threads = threads + 1
end

function init(args)
  program = args[1]
  offset = tonumber(args[2]) or 0
  count = 0
  step = 2
end

function request()
  local n = 1 + id + count * step
  count = count + 1
  return wrk.format("GET", program .. "?sid=" .. n .. "&vc=" .. ((n * 7919 + offset) % 10000000))
end
