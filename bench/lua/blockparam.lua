local b = function(x) return x + 1 end
local sum, n = 0, 5000 * 1000
for i = 1, n do sum = sum + b(i) end
print(sum)
