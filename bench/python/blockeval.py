def counter():
    x = 0
    def block():
        nonlocal x
        x = x + 1
        return x
    return block
def main():
    b = counter()
    for i in range(1000 * 1000):
        b()
    print(b())
main()
