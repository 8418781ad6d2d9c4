-- A state machine: one chain of ifs per step chooses the next state.
local st, n = 0, 0
for i = 0, 6999999 do
  if st == 0 then
    if i % 3 == 0 then st = 1 else st = 2 end
  elseif st == 1 then
    n = n + 1
    st = 3
  elseif st == 2 then
    n = n + 2
    st = 4
  elseif st == 3 then
    if i % 7 == 0 then st = 5 else st = 0 end
  elseif st == 4 then
    n = n - 1
    st = 0
  elseif st == 5 then
    n = n + 10
    st = 6
  else
    st = 0
  end
end
print(n)
