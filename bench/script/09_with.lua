-- A loop over 1,000 object tables: each round every object changes a field
-- of its own and adds to one of the caller.
local items = {}
for i = 0, 999 do
  items[#items + 1] = {x = i % 40 * 16, y = i // 40 * 16, v = i}
end
local self = {total = 0}
for r = 0, 2999 do
  for _, it in ipairs(items) do
    it.v = it.v + 1
    self.total = self.total + it.v % 7
  end
end
print(#items .. " " .. self.total)
