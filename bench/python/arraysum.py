def main():
    a, n = [], 1000 * 1000
    for i in range(1, n + 1):
        a.append(i)
    total = 0
    for i in range(len(a)):
        total = total + a[i]
    print(total)
main()
