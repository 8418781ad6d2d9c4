-- Fields of an object table, read and written.
local self = {x = 0, y = 0, hits = 0}
for i = 0, 2999999 do
  self.x = self.x + 3
  if self.x > 640 then self.x = self.x - 640 end
  self.y = self.x // 2
  self.hits = self.hits + self.y % 5
end
print(self.hits)
