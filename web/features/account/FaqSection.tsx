export interface FaqItem {
  question: string;
  answer: string;
}

interface FaqSectionProps {
  items: readonly FaqItem[];
  title?: string;
  subtitle?: string;
}

/** Questions and answers in a grid of cards, under an optional heading. */
export function FaqSection({ items, title, subtitle }: FaqSectionProps) {
  return (
    <div className="faq-container">
      {(title || subtitle) && (
        <div className="faq-header">
          {title && <h4 className="faq-title">{title}</h4>}
          {subtitle && <p className="faq-subtitle">{subtitle}</p>}
        </div>
      )}
      <div className="faq-grid">
        {items.map((item) => (
          <div key={item.question} className="faq-card">
            <h3 className="faq-question">{item.question}</h3>
            <p className="faq-answer">{item.answer}</p>
          </div>
        ))}
      </div>
    </div>
  );
}
