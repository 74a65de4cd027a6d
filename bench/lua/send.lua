local Counter = {}
Counter.__index = Counter
function Counter:twice(n) return n + n end
local o = setmetatable({}, Counter)
local sum = 0
for i = 1, 1000 * 1000 do sum = sum + o:twice(i) end
print(sum)
