def main():
    a, n, x, m = [], 200 * 1000, 1, 524287
    for i in range(n):
        x = (x * 4093 + 13) % m
        a.append("k%10d" % x)
    a = sorted(a)
    print(int(a[99999][1:]))
main()
