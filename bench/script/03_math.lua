-- Library math functions called in a loop.
local s = 0
for i = 0, 1499999 do
  s = s + math.floor(math.sqrt(i) + math.sin(i) * 10)
end
print(s)
