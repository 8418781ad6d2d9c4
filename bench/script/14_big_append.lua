-- A 40 MB text built from 10,000-character pieces, the Lua way: the pieces
-- gathered in tables and joined by table.concat.
local piece = string.rep("0123456789", 1000)
local s, t = {}, {}
for i = 1, 2000 do
  s[#s + 1] = piece
  t[#t + 1] = piece
end
local a, b = table.concat(s), table.concat(t)
print((#a + #b) .. " " .. b:sub(12345678, 12345678 + 4))
