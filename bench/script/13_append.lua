-- A long string built the Lua way: pieces gathered in a table, joined by
-- table.concat.
local words = {"alpha,", "beta,", "gamma,", "delta,"}
local parts = {}
for i = 0, 99999 do
  parts[#parts + 1] = words[i % 4 + 1]
end
local s = table.concat(parts)
print(#s .. " " .. s:sub(499990, 499990 + 10))
