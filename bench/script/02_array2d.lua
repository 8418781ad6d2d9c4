-- A 300 x 300 table of rows written, then read, several rounds.
local a = {}
for i = 0, 299 do a[i] = {} end
local s = 0
for r = 0, 59 do
  for i = 0, 299 do
    for j = 0, 299 do
      a[i][j] = i * j + r
    end
  end
  for i = 0, 299 do
    for j = 0, 299 do
      s = s + a[i][j] % 7
    end
  end
end
print(s)
