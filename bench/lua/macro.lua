x = 1
local sum, i, n = 0, 1, 10000 * 10
while i <= n do sum = sum + load("return x + " .. i .. " * 2")(); i = i + 1 end
print(sum)
