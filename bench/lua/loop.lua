local sum, i, n = 0, 1, 10000 * 1000
while i <= n do sum = sum + i; i = i + 1 end
print(sum)
