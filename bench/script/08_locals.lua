-- A loop over locals only.
local a, b, c = 0, 1, 0
for i = 0, 11999999 do
  local t = a + b
  a = b
  b = t % 1000
  c = c + a
end
print(c)
