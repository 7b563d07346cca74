import { describe, expect, it } from 'vitest';
import { isAcceptedCheckoutUrl } from './checkoutAddress';

const hosts = ['checkout.stripe.com'];
const standIn = 'http://127.0.0.1:8790';

describe('which checkout addresses the window may be sent to', () => {
  it.each([
    ['https://checkout.stripe.com/c/pay/cs_test_123', true],
    ['https://CHECKOUT.stripe.com/c/pay/cs_test_123', true],
    ['http://127.0.0.1:8790/fake-checkout?priceId=price_pro_yearly&promo=&seats=0', true],
    ['http://checkout.stripe.com/c/pay/cs_test_123', false],
    ['https://checkout.stripe.com:8443/c/pay', false],
    ['https://checkout.stripe.com.evil.test/c/pay', false],
    ['https://evil.test/checkout.stripe.com', false],
    ['https://user:secret@checkout.stripe.com/c/pay', false],
    ['http://127.0.0.1:8790/api/v1/users', false],
    ['http://127.0.0.1:8791/fake-checkout', false],
    ['http://localhost:8790/fake-checkout', false],
    ['javascript:alert(1)', false],
    ['data:text/html,<p>pay</p>', false],
    ['/fake-checkout', false],
    ['', false],
    [undefined, false],
    [42, false],
  ])('%s → %s', (url, accepted) => {
    expect(isAcceptedCheckoutUrl(url, hosts, standIn)).toBe(accepted);
  });
});
