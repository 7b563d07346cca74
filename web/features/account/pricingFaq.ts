import type { FaqItem } from './FaqSection';

/** The questions the pricing page answers under its plans. */
export const faqItems: readonly FaqItem[] = [
  {
    question: "Why isn't Quorvandelle completely free?",
    answer:
      'Large language models cost quite a bit of money to run. To grow Quorvandelle sustainably without compromising our service quality, we need to cover our costs.',
  },
  {
    question: 'What are fast and slow uses?',
    answer:
      'Fast uses of premium models are given first priority by our backend. On Pro, once you hit your fast usage limit, you can still use premium models, but your requests may be queued behind others at times of high load.',
  },
  {
    question: 'What is Quorvandelle Pro?',
    answer:
      "This is Quorvandelle's premium feature set. It's a more powerful version that includes advanced summarization, export capabilities, and support for multiple content sources with better memory.",
  },
  {
    question: 'What are the premium models?',
    answer:
      'Premium models are the most capable large language models we offer, such as the latest frontier chat and reasoning models. You have fast uses and unlimited slow uses each month for these models. The full list of premium models can be found in our documentation.',
  },
  {
    question: 'How do the plan limits work?',
    answer:
      "If you go over your limit, we'll nicely ask you to upgrade. You can use up to your plan's summary limit each month for free, then upgrade to continue with premium features.",
  },
  {
    question: 'Who owns the summaries generated in Quorvandelle?',
    answer:
      'You! Regardless of whether you use the free, pro or business version of Quorvandelle, all generated summaries are yours and free to be used however you like, including commercially.',
  },
];
