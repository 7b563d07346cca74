import { beforeEach, describe, expect, it, vi } from 'vitest';
import { logChatActivity } from '../../app/support/chatWidget';
import { createAppStore } from '../../app/store';
import { installFakeApi } from '../../test/fakeApi';
import { billingThunks } from './billingThunks';

vi.mock('../../app/support/chatWidget', () => ({ logChatActivity: vi.fn() }));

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
    api.answer = () => status({ plan: 'Pro' });
    await store.dispatch(billingThunks.getSubscriptionStatus()).unwrap();
    expect(api.requests[0]).toMatchObject({ method: 'GET', url: '/billing/subscription' });
    expect(store.getState().billing).toMatchObject({
      subscription: { plan: 'Pro' },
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
    api.answer = () => status({ plan: 'Team' });
    await store.dispatch(billingThunks.getSubscriptionStatus());
    api.answer = () => ({ status: 500, body: {} });
    await expect(store.dispatch(billingThunks.getSubscriptionStatus()).unwrap()).rejects.toThrow();
    expect(store.getState().billing.subscription).toEqual({ plan: 'Team' });
    expect(store.getState().billing.error).toBe('Request failed with status code 500');
  });
});
