def main():
    a, n, x, m = [], 1000 * 1000, 1, 524287
    for i in range(n):
        x = (x * 4093 + 13) % m
        a.append(x)
    a = sorted(a)
    print(a[0] + a[499999] + a[n - 1])
main()
