-- Strings of 260 characters built one character at a time with string.char,
-- then read back with sub, many rounds.
local n = 0
for r = 0, 5999 do
  local s = ""
  for i = 0, 259 do s = s .. string.char(65 + (i * 7 + r) % 26) end
  for i = 1, 260 do
    if s:sub(i, i) == "E" then n = n + i end
  end
end
print(n)
