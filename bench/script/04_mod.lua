-- A numeric loop of remainders.
local s = 0
for i = 1, 12000000 do
  if i % 3 == 0 or i % 5 == 0 then s = s + i % 1000 end
end
print(s)
