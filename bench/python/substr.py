s, t, total, i, n = "", "abcdefghijklmnopqrstuvwxyz", 0, 1, 1000 * 1000
while i <= n:
    k = i % 25
    s = (s + t[k:k + 2])[1:16]
    total = total + len(s)
    i = i + 1
print(total)
