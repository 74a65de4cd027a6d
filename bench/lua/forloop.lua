local sum, n = 0, 10000 * 1000
for i = 1, n do sum = sum + i end
print(sum)
