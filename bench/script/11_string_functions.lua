-- The string functions of everyday code, in a loop.
local n = 0
for i = 0, 199999 do
  local s = "The Quick Brown Fox Number " .. i
  local t = s:gsub("o", "0"):lower()
  n = n + (t:find("quick", 1, true) or 0) + (t:find("n0", 1, true) or 0)
        + #t:sub(5, 5 + 5 + i % 3 - 1)
end
print(n)
