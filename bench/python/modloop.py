def main():
    s, n = 0, 10000 * 1000
    for i in range(1, n + 1):
        s += i % 7
    print(s)
main()
