def main():
    a, n, s = [], 1000 * 1000, 0
    for i in range(1, n + 1):
        a.append(i)
    for i in range(n):
        s += a[i]
    print(s)
main()
