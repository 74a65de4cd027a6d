class Counter:
    def twice(self, n):
        return n + n


o = Counter()
total, i, n = 0, 1, 1000 * 1000
while i <= n:
    total = total + o.twice(i)
    i = i + 1
print(total)
