-- List work by hand on a table used as an array (from 1): inserting in the
-- middle, searching, sorting.
local a, n, v = {}, 0, 1
-- Each new value goes to a pseudo-random place; the rest move up.
for _ = 1, 4000 do
  v = (v * 75 + 74) % 65537
  local p = v % (n + 1) + 1
  for k = n + 1, p + 1, -1 do a[k] = a[k - 1] end
  a[p] = v
  n = n + 1
end
-- Linear searches, half of them for values that are there.
local found = 0
for i = 0, 599 do
  local t
  if i % 2 == 0 then t = a[(i * 13) % n + 1] else t = 70000 + i end
  for k = 1, n do
    if a[k] == t then found = found + 1; break end
  end
end
-- Insertion sort.
for i = 2, n do
  local t = a[i]
  local k = i - 1
  while k >= 1 do
    if a[k] <= t then break end
    a[k + 1] = a[k]
    k = k - 1
  end
  a[k + 1] = t
end
local s = 0
for i = 1, n do s = (s + a[i] * i) % 1000003 end
print(found .. " " .. s)
