-- wrk: every request posts the form body given after "--", as the site's page posts its form
-- (the header lines given with -H kept).
--   wrk ... -s bench/post.lua <url> -- <form body>
function init(args)
  wrk.method = "POST"
  wrk.body = args[1] or ""
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
end
