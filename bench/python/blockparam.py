def main():
    b = lambda x: x + 1
    s, n = 0, 5000 * 1000
    for i in range(1, n + 1):
        s += b(i)
    print(s)
main()
