local sum, i, n = 0, 1, 1000 * 1000
while i <= n do sum = sum + tonumber(string.format("%10d", i)); i = i + 1 end
print(sum)
