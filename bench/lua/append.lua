local s, i, n = "", 1, 20000 * 10
while i <= n do s = s .. "x"; i = i + 1 end
print(#s)
