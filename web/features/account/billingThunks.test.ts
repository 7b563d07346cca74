import toast from 'react-hot-toast';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { logChatActivity } from '../../shared/support/chatWidget';
import { createAppStore, type AppStore } from '../../app/store';
import { installFakeApi } from '../../test/fakeApi';
import { billingThunks } from '../../data/billing/billingThunks';

vi.mock('../../shared/support/chatWidget', () => ({ logChatActivity: vi.fn() }));
vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const api = installFakeApi();
const status = (subscription: unknown) => ({
  status: 200,
  body: { success: true, data: { subscription, usage: { spaces: 1 } } },
});

beforeEach(() => {
  vi.mocked(logChatActivity).mockClear();
});

describe('the subscription status read', () => {
  it('stores the subscription and usage, logging a subscription that arrives while none was held', async () => {
    const store = createAppStore();
    api.answer = () => status({ plan: { name: 'Pro' } });
    await store.dispatch(billingThunks.getSubscriptionStatus()).unwrap();
    expect(api.requests[0]).toMatchObject({ method: 'GET', url: '/billing/subscription' });
    expect(store.getState().billing).toMatchObject({
      subscription: { plan: { name: 'Pro' } },
      usage: { spaces: 1 },
      isLoading: false,
    });
    expect(logChatActivity).toHaveBeenCalledWith('subscription_created');

    await store.dispatch(billingThunks.getSubscriptionStatus()).unwrap();
    expect(logChatActivity).toHaveBeenCalledTimes(1);
  });

  it('logs nothing for an account without a subscription', async () => {
    const store = createAppStore();
    api.answer = () => status(null);
    await store.dispatch(billingThunks.getSubscriptionStatus()).unwrap();
    expect(store.getState().billing.subscription).toBeNull();
    expect(logChatActivity).not.toHaveBeenCalled();
  });

  it('keeps the subscription it held when the read fails, and records the failure', async () => {
    const store = createAppStore();
    api.answer = () => status({ plan: { name: 'Team' } });
    await store.dispatch(billingThunks.getSubscriptionStatus());
    api.answer = () => ({ status: 500, body: {} });
    await expect(store.dispatch(billingThunks.getSubscriptionStatus()).unwrap()).rejects.toThrow();
    expect(store.getState().billing.subscription).toEqual({ plan: { name: 'Team' } });
    expect(store.getState().billing.error).toBe('Request failed with status code 500');
  });
});

describe('the plans read', () => {
  it('keeps the plans in the store and clears the loading flag', async () => {
    const store = createAppStore();
    api.answer = () => ({
      status: 200,
      body: { success: true, data: [{ id: 'pro', name: 'Pro' }] },
    });
    const read = store.dispatch(billingThunks.getPlans());
    expect(store.getState().billing.isPlansLoading).toBe(true);
    await read.unwrap();
    expect(api.requests[0]).toMatchObject({ method: 'GET', url: '/billing/plans' });
    expect(store.getState().billing).toMatchObject({
      availablePlans: [{ id: 'pro', name: 'Pro' }],
      isPlansLoading: false,
      error: null,
    });
  });

  it('a failure keeps the plans, records the error and leaves isLoading alone', async () => {
    const store = createAppStore();
    api.answer = () => ({ status: 500, body: {} });
    await expect(store.dispatch(billingThunks.getPlans()).unwrap()).rejects.toThrow();
    expect(store.getState().billing).toMatchObject({
      availablePlans: [],
      isPlansLoading: false,
      isLoading: false,
      error: 'Request failed with status code 500',
    });
  });
});

describe('the checkout request', () => {
  beforeEach(() => vi.mocked(toast.error).mockClear());

  it('sends no promoCode when none is given, and no extra seats by default', async () => {
    const store = createAppStore();
    api.answer = () => ({
      status: 200,
      body: { success: true, data: { url: 'https://x.test/c' } },
    });
    await store.dispatch(billingThunks.createCheckoutSession({ priceId: 'price_pro' })).unwrap();
    expect(api.requests[0]).toMatchObject({ method: 'POST', url: '/billing/checkout' });
    expect(api.requests[0]?.body).toEqual({ priceId: 'price_pro', additionalUserCount: 0 });
    expect(store.getState().billing.checkoutSession).toEqual({ url: 'https://x.test/c' });
  });

  it.each([
    [{ error: 'No such price', message: 'Bad' }, 'No such price'],
    [{ message: 'Bad request' }, 'Bad request'],
    [{}, 'Request failed with status code 400'],
  ])('a refusal with the body %j shows the toast "%s"', async (body, shown) => {
    const store = createAppStore();
    api.answer = () => ({ status: 400, body });
    await expect(
      store.dispatch(billingThunks.createCheckoutSession({ priceId: 'p', promoCode: '' })).unwrap(),
    ).rejects.toThrow('Request failed with status code 400');
    expect(toast.error).toHaveBeenCalledWith(shown);
    expect(store.getState().billing.error).toBe('Request failed with status code 400');
    expect(store.getState().billing.isLoading).toBe(false);
  });
});

const subscriptionRecord = (overrides: Record<string, unknown> = {}) => ({
  id: 'sub_1',
  priceId: 'price_team_monthly',
  status: 'active',
  plan: { name: 'Team', userLimit: 4 },
  userSeats: 4,
  ...overrides,
});

describe('cancel and update', () => {
  beforeEach(() => {
    vi.mocked(toast.error).mockClear();
    vi.mocked(toast.success).mockClear();
  });

  const change = {
    basePriceId: 'price_pro_monthly',
    additionalPriceId: null,
    additionalUserCount: null,
    updateMode: 'UPDATE_BASE_PLAN' as const,
  };

  it.each([
    [
      'a cancel without an argument',
      (store: AppStore) => store.dispatch(billingThunks.cancelSubscription()),
      '/billing/cancel',
      { cancelAtPeriodEnd: true },
    ],
    [
      'a cancel at once',
      (store: AppStore) =>
        store.dispatch(billingThunks.cancelSubscription({ cancelAtPeriodEnd: false })),
      '/billing/cancel',
      { cancelAtPeriodEnd: false },
    ],
    [
      'an update',
      (store: AppStore) => store.dispatch(billingThunks.updateSubscription(change)),
      '/billing/update',
      change,
    ],
  ])(
    '%s sends its body, toasts success and reloads the subscription',
    async (_, thunk, url, body) => {
      const store = createAppStore();
      api.answer = (request) =>
        request.url === '/billing/subscription'
          ? status(subscriptionRecord({ status: 'reloaded' }))
          : { status: 200, body: { success: true, data: subscriptionRecord() } };
      await thunk(store).unwrap();
      expect(api.requests[0]).toMatchObject({ method: 'POST', url });
      expect(api.requests[0]?.body).toEqual(body);
      expect(toast.success).toHaveBeenCalledWith('Subscription updated successfully');
      await vi.waitFor(() =>
        expect(store.getState().billing.subscription?.status).toBe('reloaded'),
      );
      expect(api.requests.map((request) => request.url)).toEqual([url, '/billing/subscription']);
    },
  );

  it.each([
    [
      'the envelope around a record',
      { success: true, data: subscriptionRecord({ status: 'x' }) },
      'x',
    ],
    ['a record itself', subscriptionRecord({ status: 'y' }), 'y'],
    ['an answer without a record', { success: true, message: 'Done' }, 'held'],
    [
      'a record without its plan',
      { success: true, data: { id: 's', priceId: 'p', status: 'z' } },
      'held',
    ],
  ])('stores only a whole subscription record from %s', async (_, body, shown) => {
    const store = createAppStore();
    let statusReads = 0;
    api.answer = (request) => {
      if (request.url !== '/billing/subscription') return { status: 200, body };
      statusReads += 1;
      // The first read brings the held record; the reload after the change never answers here.
      return statusReads === 1
        ? status(subscriptionRecord({ status: 'held' }))
        : new Promise<never>(() => {});
    };
    await store.dispatch(billingThunks.getSubscriptionStatus()).unwrap();
    await store.dispatch(billingThunks.updateSubscription(change)).unwrap();
    expect(statusReads).toBe(2);
    expect(store.getState().billing.subscription?.status).toBe(shown);
  });

  it.each([
    [{ message: 'No subscription', error: 'ignored' }, 'No subscription'],
    [{}, 'Request failed with status code 400'],
  ])('a refused update with %j toasts "%s", no success, and still reloads', async (body, shown) => {
    const store = createAppStore();
    api.answer = (request) =>
      request.url === '/billing/subscription'
        ? status(subscriptionRecord())
        : { status: 400, body };
    await expect(store.dispatch(billingThunks.updateSubscription(change)).unwrap()).rejects.toThrow(
      'Request failed with status code 400',
    );
    expect(toast.error).toHaveBeenCalledWith(shown);
    expect(toast.success).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(store.getState().billing.error).toBeNull());
    expect(store.getState().billing.subscription?.id).toBe('sub_1');
  });
});

describe('the payment history', () => {
  it.each([
    [undefined, { limit: 10, offset: 0 }],
    [
      { limit: 5, offset: 20 },
      { limit: 5, offset: 20 },
    ],
  ])('asks with %j for the page %j', async (argument, params) => {
    const store = createAppStore();
    api.answer = () => ({ status: 200, body: { success: true, data: [{ id: 'pay_1' }] } });
    await store.dispatch(billingThunks.getPaymentHistory(argument)).unwrap();
    expect(api.requests[0]).toMatchObject({
      method: 'GET',
      url: expect.stringContaining('/billing/payments'),
    });
    expect(api.requests[0]?.params).toEqual(params);
    expect(store.getState().billing.paymentHistory).toEqual([{ id: 'pay_1' }]);
  });
});
