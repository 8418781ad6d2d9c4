-- A function of four arguments called from a loop.
local function mix(a, b, c, d)
  return (a * 31 + b * 7 + c - d) % 10007
end
local s = 0
for i = 0, 4999999 do
  s = mix(i, s, 3, i % 7)
end
print(s)
